export * from './remove-condition';
export * from './trigger-area';
export * from './triggers';
export * from './story-event-actions';

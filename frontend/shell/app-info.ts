/** The product's display name, as shown in window titles and the start page. */
export const appName = 'QM Maker';
